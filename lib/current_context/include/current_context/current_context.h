#pragma once
// The current context of an immediate-mode library: the one context its free
// functions work on. The first context made becomes current, a later one only
// when it is set; destroying the current context leaves none current rather
// than a dangling one. Not thread-safe: as in the libraries using it, contexts
// are made, switched and used on one thread.

namespace current_context {

template <typename Context>
class CurrentContext {
public:
    constexpr CurrentContext() = default;

    // The new context belongs to the caller until it hands it to destroy.
    Context* create() {
        auto* context = new Context();
        if (current == nullptr) {
            current = context;
        }
        return context;
    }

    void destroy(Context* context) {
        if (current == context) {
            current = nullptr;
        }
        delete context;
    }

    void set(Context* context) { current = context; }
    Context* get() const { return current; }

private:
    Context* current = nullptr;
};

} // namespace current_context
