// TevSecureTextFieldDelegate: keeps what is typed into a secure text field as a
// protected string, cleared from memory when replaced or when the delegate goes. It
// is the field's delegate and passes every editing notice on to its own delegate
// (not retained). The field itself is the platform's secure field: it shows no
// characters, offers no copy or cut, and keeps no undo history of what was typed.
#pragma once

#include "platform/ui/TextField.h"

#include <memory>
#include <string>

class TevSecureTextFieldDelegate : public pf::Object, public pf::TextFieldDelegate {
public:
    TevSecureTextFieldDelegate() = default;
    ~TevSecureTextFieldDelegate() override;
    std::string className() const override { return "TevSecureTextFieldDelegate"; }

    // The field becomes this object's charge; its text is taken as the protected string.
    void setTextField(std::shared_ptr<pf::SecureTextField> field);
    const std::shared_ptr<pf::SecureTextField>& textField() const { return field_; }
    void setDelegate(pf::TextFieldDelegate* delegate) { delegate_ = delegate; }

    const std::string& protectedString() const { return protected_; }
    // Also shown by the field (as dots).
    void setProtectedString(const std::string& s);

    void controlTextDidBeginEditing(pf::TextField& f) override;
    void controlTextDidChange(pf::TextField& f) override;
    void controlTextDidEndEditing(pf::TextField& f, int movement) override;

private:
    void wipe();
    std::shared_ptr<pf::SecureTextField> field_;
    pf::TextFieldDelegate* delegate_ = nullptr;
    std::string protected_;
};
