// Carries the precompiled header the window tests share.
