#pragma once
// What unloading the helper library does before its static objects go.
namespace pashlet {

// Releases a held connection and ends libcurl's global state.
void Unload();

}  // namespace pashlet
