// Carries the precompiled header the core tests share.
