namespace {

// The class by which the bundle that holds the colour and image resources is found. Nothing
// looks it up or makes one; it only has to exist, so it stays empty and private to this code.
class ResourceBundleClass {};

} // namespace
