// The owner targets of the precompiled headers (ov_pch_owner) compile this file and the header;
// CMake attaches a precompiled header only to a target with a source of its own.
