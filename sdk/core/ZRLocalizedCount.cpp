/*
 * Fills a count into a table text, using the "_ONE" entry only for exactly 1 and only when the
 * table has it; 0 and -1 take the plain ID.
 */
#include "sdk/core/ZRLocalizedCount.h"

#include "sdk/core/ZRFormatString.h"
#include "sdk/core/ZRLocalize.h"

std::string ZRLocalizedCount(const std::string& id, std::int64_t count)
{
    ZRLocalize* l = ZRLocalize::getLocalizeObject();
    if (!l)
        return ZRFormatString(id, {count});
    const std::string one = id + "_ONE";
    const std::string& chosen = count == 1 && l->hasLocalizedString(one) ? one : id;
    return ZRFormatString(l->getLocalizedStringWithReplaceEscape(chosen), {count});
}
