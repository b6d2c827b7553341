// printf-style formatting into the system's text, with C semantics for the
// conversions the program's format strings use: d i u x X o c s f e g %, the flags
// "-+ 0#", width and precision ("%0.2d" pads to two digits), and the length
// modifiers h l ll I64 z, which are accepted and ignored (arguments carry their type).
// A signed argument printed with u/x/X/o is taken modulo 2^32 when it fits 32 bits,
// as a 32-bit long would be. A missing argument or an unknown conversion prints nothing.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace txt {

class FormatArg {
public:
    enum class Kind { Signed, Unsigned, Real, Text };

    template <typename T>
        requires(std::is_integral_v<T> && std::is_signed_v<T> && !std::is_same_v<T, char>)
    FormatArg(T v) : kind_(Kind::Signed), s_(v) {}
    template <typename T>
        requires(std::is_integral_v<T> && std::is_unsigned_v<T> && !std::is_same_v<T, char16_t> &&
                 !std::is_same_v<T, bool>)
    FormatArg(T v) : kind_(Kind::Unsigned), u_(v) {}
    FormatArg(bool v) : kind_(Kind::Signed), s_(v ? 1 : 0) {}
    FormatArg(char16_t c) : kind_(Kind::Unsigned), u_(c) {}
    FormatArg(double v) : kind_(Kind::Real), d_(v) {}
    FormatArg(std::u16string_view v) : kind_(Kind::Text), t_(v) {}
    FormatArg(const std::u16string& v) : kind_(Kind::Text), t_(v) {}
    FormatArg(const char16_t* v) : kind_(Kind::Text), t_(v != nullptr ? v : u"") {}

    Kind kind() const { return kind_; }
    std::int64_t AsSigned() const;
    std::uint64_t AsUnsigned() const;
    double AsReal() const;
    std::u16string_view AsText() const { return t_; }

private:
    Kind kind_;
    std::int64_t s_ = 0;
    std::uint64_t u_ = 0;
    double d_ = 0;
    std::u16string_view t_;
};

std::u16string FormatList(std::u16string_view fmt, std::initializer_list<FormatArg> args);

template <typename... A>
std::u16string Format(std::u16string_view fmt, const A&... args) {
    return FormatList(fmt, {FormatArg(args)...});
}

}  // namespace txt
