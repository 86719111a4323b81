#!/bin/sh
# Loads the kernel drivers an NRX series printer needs, for systems that do
# not read /etc/modules at boot. Harmless when the drivers are loaded already
# or are built into the kernel.
for module in usblp cdc_acm; do
    modprobe -q "$module" 2>/dev/null || true
done
exit 0
