#include "engine/sessions/LocalSession.h"

TZDRLocalSession::TZDRLocalSession() = default;

TZDRLocalSession::~TZDRLocalSession() = default;
