#pragma once
// The page's watcher: a recording opened on the page (a file, a kept game) shown on the
// canvas as zirks --replay shows it, at the recorded pace or 0.25 to 16 times as fast,
// with a pause; Esc stops it. The replay's checks run as in zirks-sim --replay.

#include "hosts/web/WebHost.h"

namespace zirks::app {

// Watches the recordings the page holds, one after another, until the visitor is done.
void WatchOnPage(hosts::web::WebHost& host);

} // namespace zirks::app
