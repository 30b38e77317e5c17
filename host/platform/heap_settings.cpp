/*
 * Pins two glibc malloc thresholds, which also switches off glibc's own adjustment of them; with
 * another C library it does nothing.
 */
#include "host/platform/heap_settings.h"

#include <cstdlib>  // defines __GLIBC__ on glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace ov::host {

void HeapSettings::apply() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, kDirectBlockBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptTopBytes);
#endif
}

}  // namespace ov::host
