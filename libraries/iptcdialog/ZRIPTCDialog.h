// ZRIPTCDialog: the dialog that edits the IPTC information of one picture file.
//
// The fields are the IPTC datasets named by fieldKeys(): title (object name),
// headline, caption, keywords (comma separated in the dialog, one dataset each in
// the file), creator (by-line), credit, copyright, city, province or state,
// country and the creation date (YYYY-MM-DD). setDisplayFileFullPath reads the
// file's record into the fields; showDialog runs the dialog modally (identifier
// "ZRIPTCDialog") and answers 1 for OK, 0 for Cancel; getEditedIPTCData gives the
// fields as they were left. saveIPTCInfoForFile_file_format writes them into the
// file: the file's other datasets are kept, the text is stored as UTF-8, and the
// file is only replaced once a verified copy is complete. With the creation date
// compelled, an empty date takes the file's shooting date.
#pragma once

#include "platform/Object.h"
#include "platform/Value.h"

#include <memory>
#include <string>
#include <vector>

namespace pf {
class TextField;
class Window;
} // namespace pf

inline constexpr const char* kZRIPTCTextAndButtonType = "zrIPTCTextAndButtonType";
inline constexpr const char* kZRIPTCOptionViewType = "zrIPTCOptionViewType";
inline constexpr const char* kZRIPTCCreateDateRadioBoxCreateDate = "zrIPTCCreateDateRadioBoxCreateDate";

class ZRIPTCDialog : public pf::Object {
public:
    static constexpr const char* kWindowIdentifier = "ZRIPTCDialog";
    // The keys of the edited data, in the order the dialog shows them.
    static const std::vector<std::string>& fieldKeys();
    // The formats (as ZRExifInfo::stringOfFormat names them) whose IPTC can be written.
    static bool isEditableFormat(const std::string& format);

    ZRIPTCDialog();
    ~ZRIPTCDialog() override;
    std::string className() const override { return "ZRIPTCDialog"; }

    // Reads the file's IPTC record into the fields (empty fields when it has none).
    void setDisplayFileFullPath(const std::string& path);
    const std::string& displayFileFullPath() const { return path_; }
    void setDialogType(const std::string& type) { dialogType_ = type; }
    void setCreateDataDialogType(const std::string& type) { createDateType_ = type; }
    void setCompulsionSaveCreateDateFlag(bool on) { compelCreateDate_ = on; }
    // Fills the fields from data (keys of fieldKeys()).
    void setIPTCData(const pf::Dictionary& data) { data_ = data; }

    // 1 OK, 0 Cancel. format: the file's format string, shown in the title.
    int showDialog(const std::string& format);
    const pf::Dictionary& getEditedIPTCData() const { return data_; }
    bool saveIPTCInfoForFile_file_format(const pf::Dictionary& data, const std::string& path, const std::string& format);
    const std::string& lastError() const { return error_; }

    // The dialog's window and a field, for tests (made by showDialog).
    std::shared_ptr<pf::Window> window() const { return window_; }
    std::shared_ptr<pf::TextField> fieldForKey(const std::string& key) const;

    // The fields of a file's record ("" for those it lacks).
    static pf::Dictionary readIPTCDataOfFile(const std::string& path);

private:
    void loadWindow(const std::string& format);
    std::string path_, dialogType_ = kZRIPTCTextAndButtonType, createDateType_, error_;
    bool compelCreateDate_ = false;
    pf::Dictionary data_;
    std::shared_ptr<pf::Window> window_;
    std::vector<std::shared_ptr<pf::TextField>> fields_;
};
