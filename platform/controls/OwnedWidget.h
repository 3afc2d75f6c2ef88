#pragma once
// A widget that one object owns though a Qt parent holds it too, as controls placed on a page their owner
// does not own: freed with the holder, unless the parent freed it first.
#include <QPointer>

namespace ctl {

template <class T>
class TOwnedWidget {
public:
    explicit TOwnedWidget(T* widget) : widget_(widget) {}
    ~TOwnedWidget() { delete widget_.data(); }
    TOwnedWidget(const TOwnedWidget&) = delete;
    TOwnedWidget& operator=(const TOwnedWidget&) = delete;

    // Null once the parent has freed it.
    T* get() const { return widget_.data(); }
    T* operator->() const { return widget_.data(); }
    operator T*() const { return widget_.data(); }

private:
    QPointer<T> widget_;
};

} // namespace ctl
