// A site of many routers, all its parts: the declaration site.conf, the lists,
// each configuration read and the site surveyed, the rules across
// configurations, the sheet and its import. A file that needs one part
// includes that part's header.
#pragma once

#include "site/Configuration.h"
#include "site/Declaration.h"
#include "site/Import.h"
#include "site/Lists.h"
#include "site/Rules.h"
#include "site/Sheet.h"
#include "site/Survey.h"
