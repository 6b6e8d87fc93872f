/* A libgphoto2 camera driver for the tests: "Lumio Test Camera" on a folder port
 * ("disk:<folder>"). Its settings live in <folder>/settings.txt ("iso", "exposure",
 * "autofocus", and the read-only "serialnumber"); a capture copies <folder>/sample.jpg
 * to <folder>/DCIM/CAPT<n>.JPG. The file <folder>/refuse-capture makes captures fail. */
#include <gphoto2/gphoto2-library.h>
#include <gphoto2/gphoto2-port-log.h>
#include <gphoto2/gphoto2-result.h>

#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* KafTest.cpp opens the camera by this exact model text, so the two must change together. */
#define MODEL "Lumio Test Camera"

/* The driver's state for one open camera: the folder from its port path. camera_init allocates it
   and camera_exit frees it. */
struct _CameraPrivateLibrary {
    char folder[1024];
};

static const char* const kIso[] = {"100", "200", "400", "800"};

/* The field types follow libgphoto2's widgets: a range exchanges a float and a toggle an int. The
   size of iso fits the "%15s" in load_settings, 15 characters and the terminator. */
struct settings {
    char iso[16];
    float exposure;
    int autofocus;
};

/* Joins the camera's folder and a name. The folder holds at most 1023 characters, so the callers'
   1200-byte buffers have room for their short names. */
static void settings_path(Camera* camera, char* out, size_t size, const char* name)
{
    snprintf(out, size, "%s/%s", camera->pl->folder, name);
}

/* Cannot fail: a missing or unreadable file gives the defaults 200, 0 and 1. */
static void load_settings(Camera* camera, struct settings* s)
{
    char path[1200];
    strcpy(s->iso, "200");
    s->exposure = 0;
    s->autofocus = 1;
    settings_path(camera, path, sizeof path, "settings.txt");
    FILE* f = fopen(path, "r");
    if (!f)
        return;
    /* A short match may already have overwritten some fields, so all three are set back rather
       than mixing file values with defaults. */
    if (fscanf(f, "%15s %f %d", s->iso, &s->exposure, &s->autofocus) != 3) {
        strcpy(s->iso, "200");
        s->exposure = 0;
        s->autofocus = 1;
    }
    fclose(f);
}

/* Rewrites the whole file as one line in the order load_settings reads, such as "800 2 0". */
static int save_settings(Camera* camera, const struct settings* s)
{
    char path[1200];
    settings_path(camera, path, sizeof path, "settings.txt");
    FILE* f = fopen(path, "w");
    if (!f)
        return GP_ERROR_IO;
    fprintf(f, "%s %g %d\n", s->iso, (double)s->exposure, s->autofocus);
    /* Buffered text may not be written until the file closes, so a failed close counts as a failed
       save. */
    return fclose(f) == 0 ? GP_OK : GP_ERROR_IO;
}

int camera_id(CameraText* id)
{
    strcpy(id->text, "lumio-test-camera");
    return GP_OK;
}

int camera_abilities(CameraAbilitiesList* list)
{
    CameraAbilities a;
    memset(&a, 0, sizeof a);
    strcpy(a.model, MODEL);
    a.status = GP_DRIVER_STATUS_TESTING;
    /* Ties the model to folder ports; camera_init accepts no other kind. */
    a.port = GP_PORT_DISK;
    a.operations = GP_OPERATION_CAPTURE_IMAGE | GP_OPERATION_CONFIG;
    a.file_operations = GP_FILE_OPERATION_NONE;
    a.folder_operations = GP_FOLDER_OPERATION_NONE;
    return gp_abilities_list_append(list, a);
}

/* Builds a new tree from the stored settings at each call. Appending hands a widget to its parent,
   so w can be reused for the next one and the caller frees everything through the window. */
static int get_config(Camera* camera, CameraWidget** window, GPContext* context)
{
    (void)context;
    struct settings s;
    load_settings(camera, &s);
    CameraWidget *section, *w;
    gp_widget_new(GP_WIDGET_WINDOW, "Camera and Driver Configuration", window);
    gp_widget_set_name(*window, "main");
    gp_widget_new(GP_WIDGET_SECTION, "Capture Settings", &section);
    gp_widget_set_name(section, "capturesettings");
    gp_widget_append(*window, section);

    gp_widget_new(GP_WIDGET_RADIO, "ISO Speed", &w);
    gp_widget_set_name(w, "iso");
    for (size_t i = 0; i < sizeof kIso / sizeof kIso[0]; ++i)
        gp_widget_add_choice(w, kIso[i]);
    gp_widget_set_value(w, s.iso);
    gp_widget_append(section, w);

    gp_widget_new(GP_WIDGET_RANGE, "Exposure Compensation", &w);
    gp_widget_set_name(w, "exposure");
    gp_widget_set_range(w, -3, 3, 1);
    /* gp_widget_set_value takes an untyped pointer: a char pointer for radio and text widgets, a
       float pointer for a range and an int pointer for a toggle. A wrong type would compile and
       store a wrong value. */
    gp_widget_set_value(w, &s.exposure);
    gp_widget_append(section, w);

    gp_widget_new(GP_WIDGET_TOGGLE, "Autofocus", &w);
    gp_widget_set_name(w, "autofocus");
    gp_widget_set_value(w, &s.autofocus);
    gp_widget_append(section, w);

    gp_widget_new(GP_WIDGET_TEXT, "Serial Number", &w);
    gp_widget_set_name(w, "serialnumber");
    gp_widget_set_value(w, "LT-0001");
    gp_widget_set_readonly(w, 1);
    gp_widget_append(section, w);
    return GP_OK;
}

/* Starts from the stored settings and replaces just the changed ones, so setting "iso" alone keeps
   exposure and autofocus. The serial number is never read back. */
static int set_config(Camera* camera, CameraWidget* window, GPContext* context)
{
    (void)context;
    struct settings s;
    load_settings(camera, &s);
    CameraWidget* w;
    if (gp_widget_get_child_by_name(window, "iso", &w) == GP_OK && gp_widget_changed(w)) {
        /* The text belongs to the widget, so it is copied into s. */
        const char* v = NULL;
        gp_widget_get_value(w, &v);
        if (v)
            snprintf(s.iso, sizeof s.iso, "%s", v);
    }
    if (gp_widget_get_child_by_name(window, "exposure", &w) == GP_OK && gp_widget_changed(w))
        gp_widget_get_value(w, &s.exposure);
    if (gp_widget_get_child_by_name(window, "autofocus", &w) == GP_OK && gp_widget_changed(w))
        gp_widget_get_value(w, &s.autofocus);
    return save_settings(camera, &s);
}

static int capture(Camera* camera, CameraCaptureType type, CameraFilePath* path, GPContext* context)
{
    char source[1200], dcim[1200], target[1300], refuse[1200];
    if (type != GP_CAPTURE_IMAGE)
        return GP_ERROR_NOT_SUPPORTED;
    /* Checked before anything is created, so a refused capture leaves no folder or file behind. */
    settings_path(camera, refuse, sizeof refuse, "refuse-capture");
    if (access(refuse, F_OK) == 0)
        return GP_ERROR_CAMERA_BUSY;
    settings_path(camera, source, sizeof source, "sample.jpg");
    settings_path(camera, dcim, sizeof dcim, "DCIM");
    /* The result is ignored because the folder usually exists after the first capture; if it could
       not be made, opening the target fails below. */
    mkdir(dcim, 0755);
    int n = 1;
    /* Finds the lowest free number: with CAPT0001.JPG present, n ends at 2. */
    for (;; ++n) {
        snprintf(target, sizeof target, "%s/CAPT%04d.JPG", dcim, n);
        if (access(target, F_OK) != 0)
            break;
    }
    /* The target is opened only once the source is open, so a missing sample.jpg leaves no empty
       picture. */
    FILE *in = fopen(source, "rb"), *out = in ? fopen(target, "wb") : NULL;
    if (!in || !out) {
        if (in)
            fclose(in);
        return GP_ERROR_IO;
    }
    char buf[65536];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, in)) > 0)
        fwrite(buf, 1, got, out);
    fclose(in);
    if (fclose(out) != 0)
        return GP_ERROR_IO;
    /* The answer is a path inside the camera, not on the computer. Appending it to the camera's
       file system makes the new picture known to libgphoto2, so it can be fetched next. */
    strcpy(path->folder, "/DCIM");
    snprintf(path->name, sizeof path->name, "CAPT%04d.JPG", n);
    return gp_filesystem_append(camera->fs, path->folder, path->name, context);
}

static int file_list(CameraFilesystem* fs, const char* folder, CameraList* list, void* data, GPContext* context)
{
    (void)fs, (void)context;
    Camera* camera = data;
    char dir[1200];
    /* libgphoto2 folders begin with "/", so "/DCIM" is joined without another separator. */
    snprintf(dir, sizeof dir, "%s%s", camera->pl->folder, folder);
    DIR* d = opendir(dir);
    /* folder_list names DCIM even before the first capture has made it, so a missing folder counts
       as empty and not as an error. */
    if (!d)
        return GP_OK;
    struct dirent* e;
    while ((e = readdir(d))) {
        char full[1500];
        struct stat st;
        snprintf(full, sizeof full, "%s/%s", dir, e->d_name);
        /* Hidden entries, "." and "..", and anything but regular files are left out. */
        if (e->d_name[0] != '.' && stat(full, &st) == 0 && S_ISREG(st.st_mode))
            gp_list_append(list, e->d_name, NULL);
    }
    closedir(d);
    return GP_OK;
}

/* The root has the one subfolder DCIM; other folders have none. */
static int folder_list(CameraFilesystem* fs, const char* folder, CameraList* list, void* data, GPContext* context)
{
    (void)fs, (void)data, (void)context;
    if (strcmp(folder, "/") == 0)
        gp_list_append(list, "DCIM", NULL);
    return GP_OK;
}

static int get_file(CameraFilesystem* fs, const char* folder, const char* filename, CameraFileType type, CameraFile* file,
                    void* data, GPContext* context)
{
    (void)fs, (void)context;
    Camera* camera = data;
    /* Just the picture itself is served; previews and other file types are refused. */
    if (type != GP_FILE_TYPE_NORMAL)
        return GP_ERROR_NOT_SUPPORTED;
    char full[1500];
    snprintf(full, sizeof full, "%s%s/%s", camera->pl->folder, folder, filename);
    FILE* in = fopen(full, "rb");
    if (!in)
        return GP_ERROR_FILE_NOT_FOUND;
    fseek(in, 0, SEEK_END);
    long size = ftell(in);
    fseek(in, 0, SEEK_SET);
    /* malloc(0) may return null, which the check below would take for a failure, so an empty file
       gets one byte. */
    char* bytes = malloc(size > 0 ? (size_t)size : 1);
    size_t got = bytes ? fread(bytes, 1, (size_t)size, in) : 0;
    fclose(in);
    if (!bytes || got != (size_t)size) {
        free(bytes);
        return GP_ERROR_IO;
    }
    /* The CameraFile takes over the buffer, so it is freed here just on the error path above. */
    return gp_file_set_data_and_size(file, bytes, (unsigned long)size);
}

/* The operations that are not set stay null; this camera can list and read, but not delete or
   upload. */
static CameraFilesystemFuncs fsfuncs = {
    .file_list_func = file_list,
    .folder_list_func = folder_list,
    .get_file_func = get_file,
};

static int camera_exit(Camera* camera, GPContext* context)
{
    (void)context;
    free(camera->pl);
    camera->pl = NULL;
    return GP_OK;
}

/* Accepts nothing but a "disk:" port and allocates the private data before the functions that use
   it are set. */
int camera_init(Camera* camera, GPContext* context)
{
    (void)context;
    GPPortInfo info;
    char* path = NULL;
    if (gp_port_get_info(camera->port, &info) < GP_OK || gp_port_info_get_path(info, &path) < GP_OK || !path ||
        strncmp(path, "disk:", 5) != 0)
        return GP_ERROR_BAD_PARAMETERS;
    camera->pl = calloc(1, sizeof *camera->pl);
    if (!camera->pl)
        return GP_ERROR_NO_MEMORY;
    /* Skips the five characters of "disk:", so "disk:/tmp/camera" gives "/tmp/camera". */
    snprintf(camera->pl->folder, sizeof camera->pl->folder, "%s", path + 5);
    camera->functions->exit = camera_exit;
    camera->functions->get_config = get_config;
    camera->functions->set_config = set_config;
    camera->functions->capture = capture;
    /* The camera passed last comes back as the data argument of file_list and get_file, which find
       their folder through it. */
    return gp_filesystem_set_funcs(camera->fs, &fsfuncs, camera);
}
