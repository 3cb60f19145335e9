# Sourced by every script of tools/ that builds: builds on this machine run one
# at a time (2 cores), whichever script or person starts them.
PELLUCARD_BUILD_LOCK=${PELLUCARD_BUILD_LOCK:-/tmp/pellucard-build.lock}

# Runs the command while holding the build lock.
locked() {
  flock "$PELLUCARD_BUILD_LOCK" "$@"
}
