/*
 * Turns strftime date formats into patterns of d, M and y letters, and renders a year, month and
 * day with such a pattern. The user's locale supplies a format, or a fixed one stands in, and the
 * converter translates it; the renderer reads no locale and takes the pattern from its caller.
 */
#include "sdk/ui/ZRUtilsDateFormat.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdio>

std::string ZRUtilsDateFormatPatternWithStrftimeFormat(const std::string& format) {
    std::string out;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        char c = format[++i];
        // glibc's flags: "-" drops the padding; "_", "0", "E" and "O" change nothing here.
        bool unpadded = false;
        while ((c == '-' || c == '_' || c == '0' || c == 'E' || c == 'O') && i + 1 < format.size()) {
            unpadded = unpadded || c == '-';
            c = format[++i];
        }
        // Conversions not listed add nothing, but the characters around them stay: "%a %d" gives "
        // dd".
        switch (c) {
        case 'd': out += unpadded ? "d" : "dd"; break;
        case 'e': out += "d"; break;
        case 'm': out += unpadded ? "M" : "MM"; break;
        case 'y': out += "yy"; break;
        case 'Y': out += "yyyy"; break;
        case 'D': out += "MM/dd/yy"; break;
        case 'F': out += "yyyy-MM-dd"; break;
        case '%': out += '%'; break;
        default: break;
        }
    }
    return out.empty() ? std::string("MM/dd/yy") : out;
}

std::string ZRUtilsGetLocalizedDateFormatString(int kind) {
    (void)kind;
    std::string format = "%m/%d/%y";
    // The format text belongs to the locale object, so it is copied into the string before
    // freelocale.
    if (locale_t user = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr))) {
        if (const char* f = nl_langinfo_l(D_FMT, user); f && *f) format = f;
        freelocale(user);
    }
    return ZRUtilsDateFormatPatternWithStrftimeFormat(format);
}

std::string ZRUtilsFormatDateComponentsWithPattern(const std::string& pattern, int year, int month, int day) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size();) {
        const char c = pattern[i];
        std::size_t n = 1;
        while (i + n < pattern.size() && pattern[i + n] == c) ++n;
        char buf[16];
        if (c == 'y') {
            // The second modulo keeps negative years within 0 to 99: -1 gives -1, then 99.
            if (n == 2) std::snprintf(buf, sizeof buf, "%02d", ((year % 100) + 100) % 100);
            else std::snprintf(buf, sizeof buf, "%0*d", int(n < 4 ? 1 : n), year);
            out += buf;
        } else if (c == 'M' || c == 'd') {
            std::snprintf(buf, sizeof buf, n >= 2 ? "%02d" : "%d", c == 'M' ? month : day);
            out += buf;
        } else {
            out.append(n, c);
        }
        i += n;
    }
    return out;
}
