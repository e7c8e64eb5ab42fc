#include "platform/gl_context.h"

#include <dlfcn.h>
#include <link.h>

#include <string_view>

namespace {

int pinDriverModule(dl_phdr_info* info, size_t, void*) {
    const std::string_view name = info->dlpi_name ? info->dlpi_name : "";
    // Holding one more reference, never released, keeps the module mapped; RTLD_NOLOAD loads
    // nothing new.
    if (name.ends_with("_dri.so"))
        dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

}  // namespace

void keepGlDriverLoaded() { dl_iterate_phdr(pinDriverModule, nullptr); }
