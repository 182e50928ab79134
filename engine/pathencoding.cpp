// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Pairsweep developers
#include "pathencoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include <iconv.h>

namespace pairsweep {
namespace {

// Converts paths between UTF-8 and the encoding named by the locale variables, through iconv. Both
// directions return the text as it is unless systemEncodingDiffers, decided once for the process,
// is true and the text holds a non-ASCII byte. Otherwise they use the calling thread's Converter
// for that direction, which reads the locale at its first use. A descriptor carries conversion
// state, so threads do not share one.
std::string localeValue()
{
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        // An empty variable counts as unset, but "C" in LC_ALL ends the search even when LANG
        // names an encoding.
        if (value && *value)
            return value;
    }
    return {};
}

// The encoding named after the first ".", less any "@modifier", which iconv
// does not take.
std::string systemEncodingName()
{
    const std::string value = localeValue();
    const auto dot = value.find('.');
    if (dot == std::string::npos)
        return {};
    // "de_DE.ISO-8859-15@euro" gives "ISO-8859-15".
    std::string name = value.substr(dot + 1);
    if (const auto at = name.find('@'); at != std::string::npos)
        name.erase(at);
    return name;
}

bool isAscii(std::string_view text)
{
    // Where char is signed, bytes from 128 up are negative and would pass the test without the
    // cast.
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 128; });
}

// iconv's own value for a descriptor that could not be opened.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);  // NOLINT(performance-no-int-to-ptr)

// An iconv descriptor opened on first use and kept for the thread's life.
class Converter {
public:
    // An empty name, from a locale without a ".", opens nothing, and convert() then returns its
    // input.
    Converter(const std::string& to, const std::string& from)
        : cd_(to.empty() || from.empty() ? kNoConverter : iconv_open(to.c_str(), from.c_str()))
    {
    }
    ~Converter()
    {
        if (valid())
            iconv_close(cd_);
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool valid() const { return cd_ != kNoConverter; }

    // The whole text converted, or the text itself when any of it cannot be.
    std::string convert(std::string_view text) const
    {
        if (!valid())
            return std::string(text);
        // Clears the shift state that an earlier call may have left when it stopped midway.
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out(text.size() * 4 + 16, '\0');
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* outPtr = out.data();
        size_t outLeft = out.size();
        while (inLeft > 0) {
            if (iconv(cd_, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
                if (errno != E2BIG)
                    return std::string(text);
                // Growing may move the buffer, so the write position is kept as an offset. With 3
                // of 56 bytes left, used is 53, and 59 are left after doubling. The input pointer
                // stays where iconv stopped.
                const size_t used = out.size() - outLeft;
                out.resize(out.size() * 2);
                outPtr = out.data() + used;
                outLeft = out.size() - used;
            }
        }
        // Without input, iconv writes what a stateful encoding needs to return to its initial
        // state.
        if (iconv(cd_, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1))
            return std::string(text);
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t cd_;
};

const Converter& toSystem()
{
    thread_local const Converter converter(systemEncodingName(), "UTF-8");
    return converter;
}

const Converter& fromSystem()
{
    thread_local const Converter converter("UTF-8", systemEncodingName());
    return converter;
}

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // The sizes must agree first, since std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

}  // namespace

bool localeNamesOtherEncoding(std::string_view value)
{
    const auto dot = value.find('.');
    if (dot == std::string_view::npos)
        return false;
    const std::string_view encoding = value.substr(dot + 1);
    return !equalsIgnoringAsciiCase(encoding, "UTF-8") && !equalsIgnoringAsciiCase(encoding, "UTF8");
}

bool systemEncodingDiffers()
{
    static const bool differs = localeNamesOtherEncoding(localeValue());
    return differs;
}

std::string toSystemPath(std::string_view utf8)
{
    if (!systemEncodingDiffers() || isAscii(utf8))
        return std::string(utf8);
    return toSystem().convert(utf8);
}

std::string fromSystemPath(std::string_view system)
{
    if (!systemEncodingDiffers() || isAscii(system))
        return std::string(system);
    return fromSystem().convert(system);
}

}  // namespace pairsweep
