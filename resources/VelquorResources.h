#pragma once
// Dialog templates and menus of the quote client, registered with the
// user-interface layer by id.
namespace resources {

// Sign-in dialog 102 with its menu bar 129; about box 167 (upright) and 168
// (sideways).
void RegisterVelquorResources();

}  // namespace resources
