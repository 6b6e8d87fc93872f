// Changes of one colour mark: its paths, colour and name.
#include "sdk/catalogue/ZRDBColorMark.h"

#include "sdk/catalogue/TevDB4Store.h"

#include <sqlite3.h>

// Works on this object's mark only, and handles the whole list inside one writeNow call.
bool ZRDBColorMark::removePaths(const std::vector<std::string>& paths)
{
    auto store = TevDB4RequireStore();
    if (!store)
        return false;
    return store->writeNow([&](TevDB4Connection& c) -> TevDB4Result {
        for (const auto& p : paths) {
            // The mark number in the condition protects a path that has since been given another
            // mark: no row matches, and the step still ends in SQLITE_DONE.
            TevDB4Statement st = c.prepare("DELETE FROM color_mark_paths WHERE path = ?1 AND mark = ?2");
            st.bind(1, p).bind(2, which_);
            if (const int rc = st.step(); rc != SQLITE_DONE)
                return TevDB4FailSqlite(rc, c, "cannot remove the colour mark");
        }
        return kTevDB4_OK;
    }) == kTevDB4_OK;
}

bool ZRDBColorMark::setColor(const ZRDBColor& color)
{
    auto store = TevDB4RequireStore();
    if (!store)
        return false;
    const bool ok = store->writeNow([&](TevDB4Connection& c) -> TevDB4Result {
        TevDB4Statement st = c.prepare("UPDATE color_marks SET red = ?1, green = ?2, blue = ?3, alpha = ?4 WHERE mark = ?5");
        st.bind(1, color.red).bind(2, color.green).bind(3, color.blue).bind(4, color.alpha).bind(5, which_);
        const int rc = st.step();
        return rc == SQLITE_DONE ? kTevDB4_OK : TevDB4FailSqlite(rc, c, "cannot store the mark's colour");
    }) == kTevDB4_OK;
    // The object changes only after the catalogue has, so after a failed write it still shows the
    // old colour.
    if (ok)
        color_ = color;
    // Without this, markColors would go on handing out the old colour. It is done after the write,
    // and after a failed one as well, where it costs no more than another read.
    forgetMarkColors();
    return ok;
}

bool ZRDBColorMark::setIdentifier(const std::string& identifier)
{
    auto store = TevDB4RequireStore();
    if (!store)
        return false;
    const bool ok = store->writeNow([&](TevDB4Connection& c) -> TevDB4Result {
        TevDB4Statement st = c.prepare("UPDATE color_marks SET identifier = ?1 WHERE mark = ?2");
        st.bind(1, identifier).bind(2, which_);
        const int rc = st.step();
        return rc == SQLITE_DONE ? kTevDB4_OK : TevDB4FailSqlite(rc, c, "cannot store the mark's name");
    }) == kTevDB4_OK;
    // Names are not part of the cached mark colours, so nothing has to be forgotten here.
    if (ok)
        identifier_ = identifier;
    return ok;
}
