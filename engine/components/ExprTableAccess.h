// The tables expression nodes read, opened through table components: the
// SQL layer's expressions reach them through the services of
// engine/sql/ExprTables.h, which the engine's start registers.
#pragma once

// Makes these the expressions' table services.
void RegisterExprTableAccess();
