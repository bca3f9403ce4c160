#pragma once
// The application context: everything the shell needs before it runs, decided when the
// program is built and only read afterwards.
#include <memory>
#include <optional>

#include "context/asset_table.h"
#include "context/capability_table.h"
#include "context/package_facts.h"
#include "shell/app_context.h"

namespace context {

struct ApplicationContext {
  shell::Config config;
  PackageFacts package;
  const AssetTable* assets = nullptr;  // the embedded pages; static, never owned
  std::optional<shell::Icon> default_icon;
  PagePermissionTable permissions;
};

// Builds the complete context over the embedded-page table `assets`, which must outlive
// it. A logo that cannot be decoded leaves the context without a default icon (logged).
ApplicationContext generate_context(const AssetTable& assets);

// The body of the context-creation thread at start.
ApplicationContext run_context_builder(const AssetTable& assets = embedded_asset_table());

// The context in the form the shell takes: pages from the asset table, operation grants
// from the capability table.
shell::AppContext make_shell_context(std::shared_ptr<const ApplicationContext> context);

}  // namespace context
