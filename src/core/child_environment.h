#pragma once
// The environment of the programs Vorozo starts for the user (snippets and
// what they launch). Vorozo sets a few variables for its own process, Qt
// settings read when the application object is made; those are meant for
// Vorozo alone, so the programs it starts get them back as Vorozo received
// them: with the value they had before, or without them.
#include <QByteArray>
#include <QProcessEnvironment>

namespace vorozo {

// Sets a variable for Vorozo's own process. The first call for a name
// remembers the value it had before (or that it had none).
void setOwnEnvironmentVariable(const char *name, const QByteArray &value);

// The current environment, with each variable set through
// setOwnEnvironmentVariable back as it was received.
QProcessEnvironment childProgramEnvironment();

}  // namespace vorozo
