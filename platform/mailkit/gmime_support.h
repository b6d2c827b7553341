// Owning pointers for GMime and GLib objects, and GMime's one-time set-up.
#pragma once

#include <glib-object.h>
#include <glib.h>
#include <gmime/gmime.h>

#include <memory>

namespace mailkit::detail {

struct GObjectUnref {
    void operator()(gpointer p) const {
        if (p != nullptr) {
            g_object_unref(p);
        }
    }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
    void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<char, GFree>;

// Runs g_mime_init once per process and returns the parser options every parse uses
// (loose RFC compliance; undeclared 8-bit header text read as UTF-8, else windows-1252).
GMimeParserOptions* GMimeParserOptionsForMail();

}  // namespace mailkit::detail
