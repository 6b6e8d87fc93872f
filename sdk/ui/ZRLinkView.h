// ZRLinkView: a text that opens an address in the browser when clicked.
//
// Only http and https addresses are opened (the address may come from a server's
// answer); any other kind is refused with a reason and nothing is started.
#pragma once

#include "platform/Result.h"
#include "platform/ui/View.h"

#include <string>

class ZRLinkView : public pf::View {
public:
    explicit ZRLinkView(const pf::Rect& frame = pf::Rect());
    std::string className() const override { return "ZRLinkView"; }

    // The text shown and the address it opens; the view takes the text's width.
    void setLinkString_urlString(const std::string& text, const std::string& url);
    const std::string& linkString() const { return text_; }
    const std::string& urlString() const { return url_; }

    // Opens the address, as a click does.
    pf::Status openLink();

    void draw(const pf::Rect& dirty) override;
    void mouseUp(pf::Event& e) override;

private:
    std::string text_, url_;
};
