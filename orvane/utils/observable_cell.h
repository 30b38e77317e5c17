#pragma once

#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <utility>

namespace ov {

// The signal half of an ObservableCell, made only once someone watches the cell.
class CellSignal : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void changed();
};

// One value that tells its watchers when it changes. Reading costs nothing; a cell nobody
// watches carries no QObject. A copy takes the value only: watchers stay with the cell they
// watch. Setting an equal value notifies nobody. The thread that first watches a cell owns its
// signal; cells nobody watches may be built on any thread.
template <typename T>
class ObservableCell {
public:
    ObservableCell() = default;
    explicit ObservableCell(T value) : value_(std::move(value)) {}
    ObservableCell(const ObservableCell &other) : value_(other.value_) {}
    ObservableCell(ObservableCell &&other) noexcept : value_(std::move(other.value_)) {}
    ObservableCell &operator=(const ObservableCell &other) {
        set(other.value_);
        return *this;
    }
    ObservableCell &operator=(ObservableCell &&other) {
        set(std::move(other.value_));
        return *this;
    }
    ObservableCell &operator=(T value) {
        set(std::move(value));
        return *this;
    }

    const T &operator()() const { return value_; }
    const T &get() const { return value_; }

    void set(T value) {
        if (value_ == value) return;
        value_ = std::move(value);
        if (signal_) emit signal_->changed();
    }
    // Changes the value in place (for lists); watchers hear of it when it differs afterwards.
    template <typename Change>
    void modify(Change change) {
        T value = value_;
        change(value);
        set(std::move(value));
    }

    // Runs `onChange` after every change while `context` lives.
    QMetaObject::Connection watch(QObject *context, std::function<void()> onChange) const {
        if (!signal_) signal_ = std::make_unique<CellSignal>();
        return QObject::connect(signal_.get(), &CellSignal::changed, context, std::move(onChange));
    }

private:
    T value_{};
    mutable std::unique_ptr<CellSignal> signal_;
};

}  // namespace ov
