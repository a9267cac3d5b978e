// Keeps the resource library non-empty before any resource group is added.
namespace rovlane_resources_detail { int placeholder = 0; }
