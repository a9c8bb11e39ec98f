// The history of one configuration, all its parts: the file history.jsonl and
// its reader, each kind of record with its writer and its reader (changed
// settings, the update's records, the verification, the survey of a trunk),
// the gist of a record, and the settings files kept in PROJECTS/<name>/history/. A file that needs
// one part includes that part's header.
#pragma once

#include "history/Changes.h"
#include "history/File.h"
#include "history/Gist.h"
#include "history/Kept.h"
#include "history/Saved.h"
#include "history/Tidy.h"
#include "history/TrunkSurvey.h"
#include "history/Updates.h"
#include "history/Verification.h"
#include "history/Words.h"
