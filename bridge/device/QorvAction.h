// One device command: its name, the KovlinkDLL export it calls and its arguments, callable again.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace zelvo::device {

// A password argument: passed to the export as its text, written as "*****" in every action text.
struct Secret {
    const char* text;
};

// The command as the execute step sees it. Always a local object of the method that made it.
class FunctionWrap {
  public:
    explicit FunctionWrap(const char* actionName) : name(actionName) {}
    FunctionWrap(const FunctionWrap&) = delete;
    FunctionWrap& operator=(const FunctionWrap&) = delete;

    // Calls the export with the arguments' values of this moment; its result unchanged.
    virtual int call() = 0;
    // The arguments as "a,b,c" (see writeArgument).
    virtual std::string argumentText() const = 0;

    const char* name;  // static literal, not owned
    int lastCode = 0;  // last nonzero result the execute step saw

  protected:
    ~FunctionWrap() = default;
};

namespace detail {

template <typename T>
struct ValueOf {
    using type = std::decay_t<T>;
};
template <typename T>
struct ValueOf<std::atomic<T>&> {
    using type = T;
};
template <typename T>
struct ValueOf<const std::atomic<T>&> {
    using type = T;
};
template <>
struct ValueOf<Secret> {
    using type = const char*;
};
template <>
struct ValueOf<Secret&> {
    using type = const char*;
};
template <>
struct ValueOf<const Secret&> {
    using type = const char*;
};

template <typename T>
decltype(auto) valueOf(T& argument) {
    return (argument);
}
template <typename T>
T valueOf(std::atomic<T>& argument) {
    return argument.load();
}
template <typename T>
T valueOf(const std::atomic<T>& argument) {
    return argument.load();
}
inline const char* valueOf(Secret& argument) { return argument.text; }
inline const char* valueOf(const Secret& argument) { return argument.text; }

inline void writeArgument(std::ostream& out, bool value) { out << (value ? '1' : '0'); }
inline void writeArgument(std::ostream& out, char value) { out << value; }
inline void writeArgument(std::ostream& out, const char* text) {
    if (text) out << text;
}
// A result object or an output buffer: its address would only make each log line differ.
inline void writeArgument(std::ostream& out, const void*) { out << "out"; }
inline void writeArgument(std::ostream& out, const Secret&) { out << "*****"; }
template <typename T>
requires std::is_arithmetic_v<T>
void writeArgument(std::ostream& out, T value) { out << value; }
template <typename T>
void writeArgument(std::ostream& out, const std::atomic<T>& value) {
    writeArgument(out, value.load());
}

}  // namespace detail

// Args as a forwarding reference deduces them: a named variable is held by reference and read at
// every call (a retry after a recovery sees the current devNum), a temporary is copied.
template <typename... Args>
class Action final : public FunctionWrap {
  public:
    using Function = std::function<int(typename detail::ValueOf<Args>::type...)>;

    template <typename F, typename... A>
    Action(const char* actionName, F&& function, A&&... arguments)
        : FunctionWrap(actionName),
          function_(std::forward<F>(function)),
          arguments_(std::forward<A>(arguments)...) {}

    int call() override {
        return std::apply([this](auto&... argument) { return function_(detail::valueOf(argument)...); },
                          arguments_);
    }

    std::string argumentText() const override {
        std::ostringstream out;
        std::apply(
            [&out](const auto&... argument) {
                std::size_t index = 0;
                ((out << (index++ ? "," : ""), detail::writeArgument(out, argument)), ...);
            },
            arguments_);
        return out.str();
    }

  private:
    Function function_;
    std::tuple<Args...> arguments_;
};

template <typename F, typename... A>
Action(const char*, F&&, A&&...) -> Action<A...>;

// "name(arg,arg,...)", made after the call so that output buffers show the answer.
std::string describeAction(const FunctionWrap& action);

}  // namespace zelvo::device
