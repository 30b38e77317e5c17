#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace ov {

// A JSON value whose objects keep their keys in the order they were added. Records whose
// stored text lists keys in a fixed order build one of these; QJsonObject would sort them.
class OrderedJson {
public:
    using Array = std::vector<OrderedJson>;
    using Object = std::vector<std::pair<QString, OrderedJson>>;

    OrderedJson() = default;  // null
    OrderedJson(std::nullptr_t) {}
    OrderedJson(bool value) : value_(value) {}
    OrderedJson(int value) : value_(qint64(value)) {}
    OrderedJson(qint64 value) : value_(value) {}
    OrderedJson(double value) : value_(value) {}
    OrderedJson(const QString &value) : value_(value) {}
    OrderedJson(const char *value) : value_(QString::fromUtf8(value)) {}
    OrderedJson(Array value) : value_(std::move(value)) {}
    OrderedJson(Object value) : value_(std::move(value)) {}

    // The value when present, else null.
    template <typename T>
    static OrderedJson orNull(const std::optional<T> &value) {
        return value ? OrderedJson(*value) : OrderedJson();
    }

    // A Qt JSON value as it is (objects in Qt's key order); undefined gives null.
    static OrderedJson fromJsonValue(const QJsonValue &value);

    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }
    const Object *object() const { return std::get_if<Object>(&value_); }

    // Compact UTF-8 JSON text, keys in insertion order.
    QByteArray toJson() const;
    // The same value as a Qt JSON value (key order lost).
    QJsonValue toJsonValue() const;

private:
    void write(QByteArray &out) const;

    std::variant<std::monostate, bool, qint64, double, QString, Array, Object> value_;
};

}  // namespace ov
