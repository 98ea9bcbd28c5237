#pragma once
// Method pairs: what an event property holds. A pair is the code of a handler and the object
// it runs on. The code is either a published method of a class (looked up by name, so a form
// file can bind "OnClick = btnSaveClick") or a closure made in code. Two pairs are equal when
// they name the same code on the same object, so code can read an event's pair, clear the
// event and later put the very same pair back.
//
//     TNotifyEvent saved = button->OnClick;   // park the handler
//     button->OnClick = nullptr;              // ... bulk work without it ...
//     button->OnClick = saved;                // exactly the old binding again
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>

class TObject;

/// The code half of a method pair. Its identity is its address: one object per published
/// method of a class, one per closure.
class TMethodCode {
public:
    TMethodCode(std::string name, std::type_index signature)
        : name_(std::move(name)), signature_(signature) {}
    virtual ~TMethodCode() = default;
    TMethodCode(const TMethodCode&) = delete;
    TMethodCode& operator=(const TMethodCode&) = delete;

    /// The published name; empty for a closure.
    const std::string& Name() const { return name_; }
    /// The parameter list of the handler, so an event accepts only code that fits it.
    std::type_index Signature() const { return signature_; }

private:
    std::string name_;
    std::type_index signature_;
};

template <class... Args> std::type_index SignatureOf() {
    return typeid(void (*)(Args...));
}

/// Code taking `Args`; the first parameter of the stored function is the pair's object.
template <class... Args> class TMethodCodeOf : public TMethodCode {
public:
    using Function = std::function<void(TObject*, Args...)>;
    TMethodCodeOf(std::string name, Function function)
        : TMethodCode(std::move(name), SignatureOf<Args...>()), function_(std::move(function)) {}
    void Invoke(TObject* data, Args... args) const { function_(data, std::forward<Args>(args)...); }

private:
    Function function_;
};

/// A method pair. The empty pair means "no handler".
struct TMethod {
    const TMethodCode* Code = nullptr;
    TObject* Data = nullptr;
    /// Keeps the code of a closure alive as long as a pair refers to it.
    std::shared_ptr<const TMethodCode> Closure;

    bool Assigned() const { return Code != nullptr; }
    /// The published name of the code; empty for a closure or the empty pair.
    std::string Name() const { return Code ? Code->Name() : std::string(); }
    friend bool operator==(const TMethod& a, const TMethod& b) {
        return a.Code == b.Code && a.Data == b.Data;
    }
};

/// Raised when a pair is put into an event whose parameters it does not fit.
[[noreturn]] void RaiseMethodMismatch(const TMethod& method);

/// An event property: holds one method pair and calls it with `Args`.
template <class... Args> class TEvent {
public:
    TEvent() = default;
    TEvent(std::nullptr_t) {}
    /// A closure: any callable taking `Args`.
    template <class F>
    requires(std::is_invocable_v<F, Args...> && !std::is_same_v<std::decay_t<F>, TEvent>)
        TEvent(F&& function) {
        auto code = std::make_shared<const TMethodCodeOf<Args...>>(
            std::string(), [fn = std::forward<F>(function)](TObject*, Args... args) {
                fn(std::forward<Args>(args)...);
            });
        method_.Code = code.get();
        method_.Closure = std::move(code);
    }
    /// A member function of `object` bound in code (a closure: two bindings are not equal).
    template <class T>
    TEvent(T* object, void (T::*member)(Args...))
        : TEvent(
              [object, member](Args... args) { (object->*member)(std::forward<Args>(args)...); }) {}

    explicit operator bool() const { return method_.Assigned(); }
    void operator()(Args... args) const {
        if (!method_.Assigned())
            return;
        static_cast<const TMethodCodeOf<Args...>*>(method_.Code)
            ->Invoke(method_.Data, std::forward<Args>(args)...);
    }

    const TMethod& Method() const { return method_; }
    /// Takes any pair whose code fits `Args`; the empty pair clears the event.
    void SetMethod(const TMethod& method) {
        if (method.Assigned() && method.Code->Signature() != SignatureOf<Args...>())
            RaiseMethodMismatch(method);
        method_ = method;
    }
    static bool Fits(const TMethod& method) {
        return !method.Assigned() || method.Code->Signature() == SignatureOf<Args...>();
    }

    friend bool operator==(const TEvent& a, const TEvent& b) { return a.method_ == b.method_; }

private:
    TMethod method_;
};

/// The most common event: only the sender.
using TNotifyEvent = TEvent<TObject*>;
