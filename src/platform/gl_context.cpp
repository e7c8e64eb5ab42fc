/*
 * Routes the engine's GL entry-point lookups, extension checks and frame presentation to the
 * backend record held in one file-level pointer, which backends set and clear as they make their
 * contexts current. With no record set, lookups give nullptr, extension checks give false and
 * presenting does nothing.
 */
#include "platform/gl_context.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>

#include "platform/gl_backend.h"

namespace {

const GlBackend* current = nullptr;

}  // namespace

bool listHasToken(const char* list, const char* name) {
    if (!list || !name || !*name)
        return false;
    const size_t length = std::strlen(name);
    for (const char* p = list; *p;) {
        while (*p == ' ')
            ++p;
        const char* end = p;
        while (*end && *end != ' ')
            ++end;
        // Comparing the length first keeps a prefix from matching: with list "GL_A GL_AB" and name
        // "GL_AB", the token "GL_A" is 4 long, not 5, and is skipped.
        if (static_cast<size_t>(end - p) == length && std::memcmp(p, name, length) == 0)
            return true;
        p = end;
    }
    return false;
}

void setCurrentGlBackend(const GlBackend* backend) { current = backend; }

const GlBackend* currentGlBackend() { return current; }

void* glProcAddress(const char* name) { return current ? current->procAddress(name) : nullptr; }

bool glHasExtension(const char* name) {
    if (!current)
        return false;
    if (const GLubyte* list = glGetString(GL_EXTENSIONS))
        return listHasToken(reinterpret_cast<const char*>(list), name);
    // A core-profile context has no single extension string; it lists them one by one.
    auto getStringi = reinterpret_cast<PFNGLGETSTRINGIPROC>(glProcAddress("glGetStringi"));
    if (!getStringi)
        return false;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    // A count left at 0 when the query fails makes the loop run no times.
    for (GLint i = 0; i < count; ++i) {
        const GLubyte* extension = getStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (extension && std::strcmp(reinterpret_cast<const char*>(extension), name) == 0)
            return true;
    }
    return false;
}

void swapBuffers() {
    if (current) current->present();
}
