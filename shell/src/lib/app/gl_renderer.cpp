/*
 * Makes a throwaway GL context on the default display, makes it current just long enough to read
 * GL_RENDERER, then clears and releases it. No display, a context that cannot be made or realized,
 * or a null name all give nothing; an error from either step is freed.
 */
#include "shell/src/lib/app/gl_renderer.h"

#include <epoxy/gl.h>
#include <gtk/gtk.h>

namespace pelmora {

std::optional<std::string> displayGlRenderer() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::nullopt;
    GError* error = nullptr;
    GdkGLContext* context = gdk_display_create_gl_context(display, &error);
    std::optional<std::string> renderer;
    if (context && gdk_gl_context_realize(context, &error)) {
        gdk_gl_context_make_current(context);
        if (const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER))) renderer = name;
        gdk_gl_context_clear_current();
    }
    if (error) g_error_free(error);
    if (context) g_object_unref(context);
    return renderer;
}

}  // namespace pelmora
