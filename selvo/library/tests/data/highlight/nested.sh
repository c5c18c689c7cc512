#!/bin/sh
# Starts the service with its own name.
NAME=$(echo $(basename $0) | sed -e 's/^S[0-9]*//')
PIDFILE="/var/run/$NAME.pid"

case "$1" in
  start)
    echo "Starting $NAME"
    cat <<EOF > /tmp/$NAME.conf
name=$NAME
pid=$(cat $PIDFILE)
EOF
    ;;
  *)
    echo "usage: $0 start" >&2
    exit 1
    ;;
esac
exit 0
