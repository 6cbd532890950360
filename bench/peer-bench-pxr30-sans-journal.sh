# adapters/pxr30-sans-journal.sh for ../shared/peer-bench: the console with its journal switched
# off in its settings file, to measure what the journal costs (copy it beside adapters/pxr30.sh).
source "$(dirname "${BASH_SOURCE[0]}")/pxr30.sh"
APP_LABEL=pxr30-sans-journal

app_setup() {   # app_setup SLAVE HOME
    local slave=$1 home=$2
    mkdir -p "$home/config/pxr30-hmi"
    printf '[journal]\nenabled=false\n' > "$home/config/pxr30-hmi/pxr30-hmi.conf"
    APP_CMD=("$PXR30_DRIVER_BUILD/pxr30_driver" "$PXR30_DRIVER_BUILD/pxr30" "$slave")
}
