#pragma once

#include "QuilletApplication.h"

#include <functional>
#include <type_traits>
#include <utility>

// The one way a handler of ours is connected to a Qt signal. An error the handler raises is
// reported right there as the general error report does (QuilletApplication::HandleException),
// before it could unwind through Qt's signal delivery:
//
//     connect(action, &QAction::triggered, this, guarded(this, &TFormQuillet3::ActionHideExecute));
//     connect(tree, &QTreeWidget::currentItemChanged, this, guarded([this](QTreeWidgetItem *n) { ... }));
//
// The wrapped handler takes the leading arguments of the signal it is connected to, as any slot.
template <typename F>
class Guarded
{
public:
    explicit Guarded(F f)
        : m_f(std::move(f))
    {
    }

    // Callable with exactly the arguments the handler takes, so Qt finds how many of the signal's
    // arguments to pass.
    template <typename... A>
    auto operator()(A &&...a) const -> decltype(std::invoke(std::declval<const F &>(), std::forward<A>(a)...), void())
    {
        try {
            std::invoke(m_f, std::forward<A>(a)...);
        } catch (...) {
            QuilletApplication::HandleException();
        }
    }

private:
    F m_f;
};

template <typename F>
Guarded<std::decay_t<F>> guarded(F &&f)
{
    return Guarded<std::decay_t<F>>(std::forward<F>(f));
}

template <typename T, typename R, typename... Args>
auto guarded(T *object, R (T::*method)(Args...))
{
    return guarded([object, method](Args... args) { (object->*method)(std::forward<Args>(args)...); });
}
