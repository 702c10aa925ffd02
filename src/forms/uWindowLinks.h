#pragma once
// Joins the windows that open one another across the layers' hooks: the catalog opens the stored
// viewer, the viewer runs the stress report's wizard loop, the wizard opens the recognition review.
namespace kv {

void InstallWindowLinks();

}  // namespace kv
