/*
 * Drives a camera through libgphoto2: finds those attached, opens one, reads and changes its
 * settings and takes pictures into a folder. open() gathers context, driver and port in an Impl
 * and makes a KafCamera of it only after the camera has answered; on an earlier return the Impl's
 * destructor releases what was made. settings() and setSetting() each fetch a fresh configuration
 * tree and free it again, so no setting is cached between calls. Values travel as text, and
 * setSetting() takes them in the form settings() gives.
 */
#include "helpers/kaf/KafCamera.h"

#include <gphoto2/gphoto2.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>

namespace {

pf::Error gpError(const std::string& what, int code)
{
    return pf::Error::withMessage(what + ": " + gp_result_as_string(code));
}

// Leaves of the configuration tree, in its order.
void walkLeaves(CameraWidget* w, const std::function<void(CameraWidget*)>& leaf)
{
    CameraWidgetType type;
    if (gp_widget_get_type(w, &type) != GP_OK)
        return;
    // Windows and sections only group other widgets, so they are entered and not reported. A child
    // that cannot be fetched is left out and the walk goes on.
    if (type == GP_WIDGET_WINDOW || type == GP_WIDGET_SECTION) {
        for (int i = 0, n = gp_widget_count_children(w); i < n; ++i) {
            CameraWidget* child = nullptr;
            if (gp_widget_get_child(w, i, &child) == GP_OK)
                walkLeaves(child, leaf);
        }
        return;
    }
    // A button's value is a callback and not data, so reading it as text in settings() would go
    // wrong.
    if (type != GP_WIDGET_BUTTON)
        leaf(w);
}

// The library's string pointers start as null here and stay so when a call fails; building a
// std::string from null is undefined.
std::string text(const char* s) { return s ? s : ""; }

// A name under `folder` no file has: "name", then "name-2.ext", "name-3.ext", ...
pf::Result<int> createFreeFile(const std::string& folder, const std::string& name, std::string& path)
{
    // For "IMG_1.JPG" the second try is "IMG_1-2.JPG" and the third "IMG_1-3.JPG". The caller gets
    // the open descriptor and must close it; path holds the name last tried.
    const std::filesystem::path base(name);
    const std::string stem = base.stem().string(), ext = base.extension().string();
    for (int n = 1; n < 10000; ++n) {
        path = folder + "/" + (n == 1 ? name : stem + "-" + std::to_string(n) + ext);
        // O_EXCL checks and creates in one step, so no other program can take the name in between,
        // and a symbolic link of that name counts as taken.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0)
            return fd;
        // A missing folder or a full disk would fail for the next number too, so only a taken name
        // leads to another try.
        if (errno != EEXIST)
            return pf::Error::fromErrno("cannot write " + path);
    }
    return pf::Error::withMessage("no free name for " + name + " in " + folder);
}

} // namespace

struct KafCamera::Impl {
    GPContext* context = gp_context_new();
    Camera* camera = nullptr;
    CameraAbilities abilities {};
    ~Impl()
    {
        // The camera is null when gp_camera_new failed. The context goes last because
        // gp_camera_exit still uses it.
        if (camera) {
            gp_camera_exit(camera, context);
            gp_camera_unref(camera);
        }
        gp_context_unref(context);
    }
};

KafCamera::KafCamera(KafCameraEntry entry, std::unique_ptr<Impl> impl) : entry_(std::move(entry)), d(std::move(impl)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
KafCamera::~KafCamera() = default;

// A failed search gives an empty list, the same as no camera. The list's name is the model and its
// value the port, the pair that open() takes.
std::vector<KafCameraEntry> KafCamera::detectCameras()
{
    std::vector<KafCameraEntry> out;
    GPContext* context = gp_context_new();
    CameraList* list = nullptr;
    if (gp_list_new(&list) == GP_OK) {
        if (gp_camera_autodetect(list, context) >= GP_OK)
            for (int i = 0, n = gp_list_count(list); i < n; ++i) {
                const char *model = nullptr, *port = nullptr;
                gp_list_get_name(list, i, &model);
                gp_list_get_value(list, i, &port);
                out.push_back({text(model), text(port)});
            }
        gp_list_free(list);
    }
    gp_context_unref(context);
    return out;
}

pf::Result<std::unique_ptr<KafCamera>> KafCamera::open(const KafCameraEntry& entry)
{
    auto d = std::make_unique<Impl>();
    int r = gp_camera_new(&d->camera);
    if (r < GP_OK)
        return gpError("cannot make a camera", r);

    CameraAbilitiesList* abilities = nullptr;
    gp_abilities_list_new(&abilities);
    r = gp_abilities_list_load(abilities, d->context);
    // One number carries both outcomes: from 0 up it is the model's index, below 0 the error of
    // loading or of the lookup. That lets the list be freed once, before the error is looked at.
    // The port below is handled the same way.
    const int model = r < GP_OK ? r : gp_abilities_list_lookup_model(abilities, entry.model.c_str());
    if (model >= 0)
        gp_abilities_list_get_abilities(abilities, model, &d->abilities);
    gp_abilities_list_free(abilities);
    if (model < 0)
        return gpError("no driver for the camera \"" + entry.model + "\"", model);
    // With driver and port set beforehand, gp_camera_init opens this very camera instead of
    // searching for one.
    gp_camera_set_abilities(d->camera, d->abilities);

    GPPortInfoList* ports = nullptr;
    gp_port_info_list_new(&ports);
    r = gp_port_info_list_load(ports);
    const int port = r < GP_OK ? r : gp_port_info_list_lookup_path(ports, entry.port.c_str());
    if (port >= 0) {
        GPPortInfo info;
        gp_port_info_list_get_info(ports, port, &info);
        // Handed over while the port list still exists, since the list is freed right after.
        gp_camera_set_port_info(d->camera, info);
    }
    gp_port_info_list_free(ports);
    if (port < 0)
        return gpError("no port " + entry.port, port);

    if ((r = gp_camera_init(d->camera, d->context)) < GP_OK)
        return gpError("the camera \"" + entry.model + "\" does not answer", r);
    return std::unique_ptr<KafCamera>(new KafCamera(entry, std::move(d)));
}

// Answered from the driver's abilities that open() stored, without asking the camera.
bool KafCamera::canCapture() const { return d->abilities.operations & GP_OPERATION_CAPTURE_IMAGE; }

bool KafCamera::canConfigure() const { return d->abilities.operations & GP_OPERATION_CONFIG; }

pf::Result<std::vector<KafSetting>> KafCamera::settings()
{
    CameraWidget* root = nullptr;
    if (const int r = gp_camera_get_config(d->camera, &root, d->context); r < GP_OK)
        return gpError("the camera's settings cannot be read", r);
    std::vector<KafSetting> out;
    walkLeaves(root, [&](CameraWidget* w) {
        KafSetting s;
        const char *name = nullptr, *label = nullptr;
        gp_widget_get_name(w, &name);
        gp_widget_get_label(w, &label);
        s.name = text(name);
        s.label = text(label);
        int ro = 0;
        gp_widget_get_readonly(w, &ro);
        s.readOnly = ro != 0;
        CameraWidgetType type;
        gp_widget_get_type(w, &type);
        // gp_widget_get_value writes through an untyped pointer, so the variable must match the
        // widget: float for a range, int for a toggle or a date, a string pointer for the others.
        // A wrong type would damage the stack.
        switch (type) {
        case GP_WIDGET_RANGE: {
            float v = 0, lo = 0, hi = 0, inc = 0;
            gp_widget_get_value(w, &v);
            gp_widget_get_range(w, &lo, &hi, &inc);
            s.kind = KafSetting::Kind::Range;
            s.minimum = lo, s.maximum = hi, s.step = inc;
            char number[64];
            // %g drops trailing zeros: 2.0 becomes "2" and 0.5 stays "0.5".
            std::snprintf(number, sizeof number, "%g", double(v));
            s.value = number;
            break;
        }
        case GP_WIDGET_TOGGLE: {
            int v = 0;
            gp_widget_get_value(w, &v);
            s.kind = KafSetting::Kind::Toggle;
            s.value = v ? "1" : "0";
            break;
        }
        case GP_WIDGET_DATE: {
            int v = 0;
            gp_widget_get_value(w, &v);
            s.kind = KafSetting::Kind::Date;
            s.value = std::to_string(v);
            break;
        }
        case GP_WIDGET_RADIO:
        case GP_WIDGET_MENU: {
            s.kind = KafSetting::Kind::Choice;
            for (int i = 0, n = gp_widget_count_choices(w); i < n; ++i) {
                const char* c = nullptr;
                if (gp_widget_get_choice(w, i, &c) == GP_OK)
                    s.choices.push_back(text(c));
            }
            // The strings belong to the widget tree; text() copies them before the tree is freed
            // below.
            const char* v = nullptr;
            gp_widget_get_value(w, &v);
            s.value = text(v);
            break;
        }
        // Groups and buttons never get here from walkLeaves, so what remains holds text.
        default: {
            const char* v = nullptr;
            gp_widget_get_value(w, &v);
            s.value = text(v);
            break;
        }
        }
        out.push_back(std::move(s));
    });
    // Freeing the root frees the whole tree, so no widget may be used after this.
    gp_widget_free(root);
    return out;
}

pf::Status KafCamera::setSetting(const std::string& name, const std::string& value)
{
    CameraWidget* root = nullptr;
    if (const int r = gp_camera_get_config(d->camera, &root, d->context); r < GP_OK)
        return gpError("the camera's settings cannot be read", r);
    CameraWidget* w = nullptr;
    // A refusal made here goes into result and a library code into r, so that the branches meet at
    // the one place where the tree is freed.
    pf::Status result;
    if (gp_widget_get_child_by_name(root, name.c_str(), &w) < GP_OK) {
        result = pf::Error::withMessage("the camera has no setting " + name);
    } else {
        CameraWidgetType type;
        gp_widget_get_type(w, &type);
        int ro = 0;
        gp_widget_get_readonly(w, &ro);
        int r = GP_OK;
        if (ro) {
            result = pf::Error::withMessage("the setting " + name + " cannot be changed");
        } else if (type == GP_WIDGET_RANGE) {
            char* end = nullptr;
            const float v = std::strtof(value.c_str(), &end);
            float lo = 0, hi = 0, inc = 0;
            gp_widget_get_range(w, &lo, &hi, &inc);
            // The number must use up the whole text, so "5mm" is refused. Empty text needs its own
            // test, since strtof then also stops at the terminator. In a range from 0 to 10, "12"
            // is refused before the camera hears of it.
            if (value.empty() || *end || v < lo || v > hi)
                result = pf::Error::withMessage(value + " is outside the range of " + name);
            else
                r = gp_widget_set_value(w, &v);
        } else if (type == GP_WIDGET_TOGGLE || type == GP_WIDGET_DATE) {
            char* end = nullptr;
            const long v = std::strtol(value.c_str(), &end, 10);
            // A toggle takes just "0" or "1", as settings() writes them; a date takes a whole
            // number.
            if (value.empty() || *end || (type == GP_WIDGET_TOGGLE && v != 0 && v != 1))
                result = pf::Error::withMessage(value + " is no value of " + name);
            else {
                const int iv = int(v);
                r = gp_widget_set_value(w, &iv);
            }
        } else if (type == GP_WIDGET_RADIO || type == GP_WIDGET_MENU) {
            bool known = false;
            for (int i = 0, n = gp_widget_count_choices(w); i < n && !known; ++i) {
                const char* c = nullptr;
                // The text must equal a choice exactly, case included; the loop stops at the first
                // match.
                known = gp_widget_get_choice(w, i, &c) == GP_OK && c && value == c;
            }
            if (!known)
                result = pf::Error::withMessage(value + " is no choice of " + name);
            else
                r = gp_widget_set_value(w, value.c_str());
        } else {
            r = gp_widget_set_value(w, value.c_str());
        }
        // Setting a widget changes only the local tree; this call sends it to the camera. It is
        // left out after a refusal or a failed set.
        if (result.ok() && r >= GP_OK)
            r = gp_camera_set_config(d->camera, root, d->context);
        if (result.ok() && r < GP_OK)
            result = gpError("the camera refused " + name, r);
    }
    gp_widget_free(root);
    return result;
}

pf::Result<std::string> KafCamera::captureInto(const std::string& folder)
{
    if (!canCapture())
        return pf::Error::withMessage("the camera \"" + entry_.model + "\" cannot take pictures on request");
    // Receives the folder and name under which the camera keeps the picture. Nothing here deletes
    // it there after copying.
    CameraFilePath taken {};
    if (const int r = gp_camera_capture(d->camera, GP_CAPTURE_IMAGE, &taken, d->context); r < GP_OK)
        return gpError("the camera took no picture", r);
    std::error_code ec;
    // The error is not looked at: an existing folder is none, and a folder that could not be made
    // shows up when the file is created.
    std::filesystem::create_directories(folder, ec);
    std::string path;
    auto fd = createFreeFile(folder, taken.name, path);
    if (!fd)
        return fd.error();
    // Each step runs only if the one before succeeded, and r keeps the first error. The data
    // belongs to file, so file is freed after the writing.
    CameraFile* file = nullptr;
    int r = gp_file_new(&file);
    if (r >= GP_OK)
        r = gp_camera_file_get(d->camera, taken.folder, taken.name, GP_FILE_TYPE_NORMAL, file, d->context);
    const char* data = nullptr;
    unsigned long size = 0;
    if (r >= GP_OK)
        r = gp_file_get_data_and_size(file, &data, &size);
    bool written = r >= GP_OK;
    // write may take less than asked: of 10 bytes perhaps 4, then the other 6. An interrupted call
    // is repeated, while an error or 0 ends the loop as a failure. An empty picture skips the loop
    // and counts as written.
    for (unsigned long done = 0; written && done < size;) {
        const ssize_t n = ::write(*fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += written ? std::size_t(n) : 0;
    }
    // close stands first so that it runs even after a failed write. Its own error counts too,
    // since some file systems report a lost write only then.
    written = ::close(*fd) == 0 && written;
    if (file)
        gp_file_free(file);
    // The file was created before the download, so after a failure it is removed and no partial
    // picture stays behind.
    if (!written) {
        ::unlink(path.c_str());
        return r < GP_OK ? gpError(std::string("the picture ") + taken.name + " cannot be copied", r)
                         : pf::Error::fromErrno("cannot write " + path);
    }
    return path;
}
