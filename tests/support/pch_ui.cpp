// Carries the precompiled header the window tests share, and the fixture's moc output.
