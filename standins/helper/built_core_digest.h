#pragma once

// The SHA-256 of the core built beside this helper, in hex; generated at build time.
extern const char *const kBuiltCoreDigest;
