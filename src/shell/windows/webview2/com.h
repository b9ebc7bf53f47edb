#pragma once
// COM without an SDK's helpers: one owner for interface pointers, and completion and event
// handlers as small objects that carry a function. Every interface pointer the program
// receives goes into a ComPtr at once; a handler lives as long as the last reference the
// runtime keeps to it.
#include <windows.h>

#include <unknwn.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

// COM objects are released, never deleted through an interface (see webview2_api.h).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace noctavo::webview2 {

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    // Takes over the reference that a call handed out (an out-parameter, a new object).
    static ComPtr adopt(T* pointer) {
        ComPtr owner;
        owner.pointer_ = pointer;
        return owner;
    }
    // Takes a reference of its own to a pointer that someone else keeps (an argument).
    static ComPtr retain(T* pointer) {
        if (pointer != nullptr) pointer->AddRef();
        return adopt(pointer);
    }
    ComPtr(const ComPtr& other) : pointer_(other.pointer_) {
        if (pointer_ != nullptr) pointer_->AddRef();
    }
    ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(pointer_, other.pointer_);
        return *this;
    }
    ~ComPtr() { reset(); }

    void reset() {
        if (T* old = std::exchange(pointer_, nullptr)) old->Release();
    }
    T* get() const { return pointer_; }
    T* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    // For an out-parameter: whatever was held is released first.
    T** put() {
        reset();
        return &pointer_;
    }
    // The same object as another of its interfaces, or empty when it has none such.
    template <typename U>
    ComPtr<U> query() const {
        U* other = nullptr;
        if (pointer_ == nullptr || FAILED(pointer_->QueryInterface(U::iid, reinterpret_cast<void**>(&other)))) {
            return {};
        }
        return ComPtr<U>::adopt(other);
    }

private:
    T* pointer_ = nullptr;
};

// IUnknown for one interface of an object whose references are counted here.
template <typename Interface>
class ComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID wanted, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(wanted, IID_IUnknown) || IsEqualIID(wanted, Interface::iid)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~ComObject() = default;

private:
    std::atomic<ULONG> references_{1};
};

namespace detail {
template <typename Method>
struct InvokeSignature;
template <typename Class, typename... Args>
struct InvokeSignature<HRESULT (Class::*)(Args...)> {
    using type = HRESULT(Args...);
};

template <typename Interface, typename Signature>
class Handler;
template <typename Interface, typename... Args>
class Handler<Interface, HRESULT(Args...)> final : public ComObject<Interface> {
public:
    explicit Handler(std::function<HRESULT(Args...)> body) : body_(std::move(body)) {}
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return body_ ? body_(args...) : S_OK; }

private:
    std::function<HRESULT(Args...)> body_;
};
}  // namespace detail

// A completion or event handler whose Invoke runs `body`, with the arguments Invoke has.
template <typename Interface, typename Body>
ComPtr<Interface> make_handler(Body&& body) {
    using Signature = typename detail::InvokeSignature<decltype(&Interface::Invoke)>::type;
    return ComPtr<Interface>::adopt(new detail::Handler<Interface, Signature>(std::forward<Body>(body)));
}

// A text the runtime allocated with CoTaskMemAlloc, as UTF-16, freed here.
inline std::wstring take_text(LPWSTR text) {
    std::wstring copy = text != nullptr ? std::wstring(text) : std::wstring();
    if (text != nullptr) CoTaskMemFree(text);
    return copy;
}

}  // namespace noctavo::webview2

#pragma GCC diagnostic pop
