#!/bin/sh
# Stands in for the browser under Wine: writes the arguments it was started
# with, one a line, to $PEXLOR_E2E_LAUNCH_FILE.
printf '%s\n' "$@" > "$PEXLOR_E2E_LAUNCH_FILE.tmp" && mv "$PEXLOR_E2E_LAUNCH_FILE.tmp" "$PEXLOR_E2E_LAUNCH_FILE"
