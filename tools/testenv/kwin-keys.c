/* Presses keys through KWin's own input, as a keyboard would: the fake-input protocol of a KWin
 * Wayland session (XTEST keys under XWayland never reach KWin's shortcuts, Alt+Tab among them).
 *
 *   kwin-keys [--delay MS] KEY...
 *
 * Each KEY is a key name or names joined by "+" (alt+tab): the keys go down in order and come up
 * in reverse order. Names: alt, ctrl, shift, tab, space, return, up, down, left, right, escape,
 * grave (the key above Tab). The session is the one WAYLAND_DISPLAY names. Exit status 0 when
 * every key was sent. */
#include "fake-input-client-protocol.h"

#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <wayland-client.h>

static struct org_kde_kwin_fake_input* fake_input;

static void global_added(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                         uint32_t version) {
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4) {
        fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
    }
}

static void global_removed(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global_added, global_removed};

static const struct {
    const char* name;
    uint32_t code;
} keys[] = {
    {"alt", KEY_LEFTALT}, {"ctrl", KEY_LEFTCTRL}, {"shift", KEY_LEFTSHIFT}, {"tab", KEY_TAB},
    {"space", KEY_SPACE}, {"return", KEY_ENTER},  {"up", KEY_UP},           {"down", KEY_DOWN},
    {"left", KEY_LEFT},   {"right", KEY_RIGHT},   {"escape", KEY_ESC},      {"grave", KEY_GRAVE},
};

static int key_code(const char* name, size_t length, uint32_t* code) {
    for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i) {
        if (strlen(keys[i].name) == length && strncasecmp(keys[i].name, name, length) == 0) {
            *code = keys[i].code;
            return 1;
        }
    }
    return 0;
}

static void pause_ms(long ms) {
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
}

/* Sends one key and waits until KWin has taken it, then the delay. */
static void send_key(struct wl_display* display, uint32_t code, uint32_t state, long delay) {
    org_kde_kwin_fake_input_keyboard_key(fake_input, code, state);
    wl_display_roundtrip(display);
    pause_ms(delay);
}

int main(int argc, char** argv) {
    long delay = 60;
    int first = 1;
    if (argc > 2 && strcmp(argv[1], "--delay") == 0) {
        delay = strtol(argv[2], NULL, 10);
        first = 3;
    }
    if (first >= argc) {
        fprintf(stderr, "usage: kwin-keys [--delay MS] KEY...\n");
        return 2;
    }
    /* Every name is checked before anything is pressed. */
    for (int i = first; i < argc; ++i) {
        for (const char* part = argv[i]; *part != '\0';) {
            const size_t length = strcspn(part, "+");
            uint32_t code;
            if (!key_code(part, length, &code)) {
                fprintf(stderr, "kwin-keys: unknown key in \"%s\"\n", argv[i]);
                return 2;
            }
            part += length + (part[length] == '+');
        }
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "kwin-keys: no Wayland session\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (fake_input == NULL) {
        fprintf(stderr, "kwin-keys: the compositor offers no fake input\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake_input, "kwin-keys", "test keys");
    for (int i = first; i < argc; ++i) {
        uint32_t codes[8];
        int count = 0;
        for (const char* part = argv[i]; *part != '\0' && count < 8;) {
            const size_t length = strcspn(part, "+");
            key_code(part, length, &codes[count++]);
            part += length + (part[length] == '+');
        }
        for (int k = 0; k < count; ++k) {
            send_key(display, codes[k], WL_KEYBOARD_KEY_STATE_PRESSED, delay);
        }
        for (int k = count - 1; k >= 0; --k) {
            send_key(display, codes[k], WL_KEYBOARD_KEY_STATE_RELEASED, delay);
        }
    }
    org_kde_kwin_fake_input_destroy(fake_input);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
