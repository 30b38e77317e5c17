#pragma once

// The part of app_road_bench that drives the App once it is up, in a library of its own: the
// bench's executable links the host only, as Corvantis_VPN does, so the App's library is linked
// on the host's preload thread while the QApplication starts rather than before main(); this
// library is loaded once the main window is painted, when the App is in place.

namespace ov::bench::road {
class GapWatch;
}

// What the start measured, handed to the driver.
struct OvRoadStart {
    int nodes = 0;
    double firstPaintMs = -1;
    double mainWindowMs = -1;
    double startGapMs = 0;
    ov::bench::road::GapWatch *gaps = nullptr;
};

extern "C" {
// Runs the phases after the start and prints the run's JSON line; never returns.
using OvRoadDrive = int (*)(const OvRoadStart *start);
// Stores a signed-in session for the token in this home (a QCoreApplication exists); 0 when done.
using OvRoadStoreSession = int (*)(const char *token);
}

inline constexpr char kRoadDriverLibrary[] = "libapp_road_driver.so";
inline constexpr char kRoadDriveSymbol[] = "ov_app_road_drive";
inline constexpr char kRoadStoreSessionSymbol[] = "ov_app_road_store_session";
