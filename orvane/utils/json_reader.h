#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace ov {

// Strict reads of one JSON object's fields for the model readers. A present value of the wrong
// kind is an error: the first one is recorded (field and expected kind) and every later read
// answers its empty value, so a reader runs to its end and then checks ok().
class JsonReader {
public:
    explicit JsonReader(const QJsonObject &object) : object_(object) {}

    // Absent or null give none.
    std::optional<QString> optText(const QString &key);
    std::optional<qint64> optInt(const QString &key);
    std::optional<bool> optBool(const QString &key);
    std::optional<QJsonArray> optArray(const QString &key);
    std::optional<QJsonObject> optObject(const QString &key);
    // Absent, null or the wrong kind is an error.
    qint64 requiredInt(const QString &key);
    QString requiredText(const QString &key);
    bool requiredBool(const QString &key);
    QJsonArray requiredArray(const QString &key);

    // The value's text form: "null" when absent or null, numbers in decimal, flags as
    // "true"/"false", lists and maps as compact JSON.
    QString textForm(const QString &key) const;

    // Marks the read failed from outside (a nested record that did not read).
    void fail(const QString &key, const QString &expected);

    bool ok() const { return error_.isEmpty(); }
    // "<field>: expected <kind>" for the first failure; empty when ok.
    const QString &error() const { return error_; }

    static QString textFormOf(const QJsonValue &value);
    static std::optional<qint64> wholeNumber(const QJsonValue &value);

private:
    QJsonValue present(const QString &key) const;  // undefined when absent or null

    QJsonObject object_;
    QString error_;
};

}  // namespace ov
