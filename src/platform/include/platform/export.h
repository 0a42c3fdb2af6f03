#pragma once

// Marks what a shipped shared library offers to its users; everything else stays hidden.
#define RUDIV_EXPORT __attribute__((visibility("default")))
#define RUDIV_EXPORT_C extern "C" __attribute__((visibility("default")))
