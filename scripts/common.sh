# Shared by the scripts: installs the missing Debian packages named in
# scripts/packages (only those that are missing), and picks the job count.

VL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

vl_install_packages() {
	local wanted=() missing=() pkg
	while read -r pkg; do
		[[ -z "$pkg" || "$pkg" == \#* ]] && continue
		wanted+=("$pkg")
	done < "$VL_ROOT/scripts/packages"
	for pkg in "${wanted[@]}"; do
		if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
			missing+=("$pkg")
		fi
	done
	if ((${#missing[@]} == 0)); then
		return 0
	fi
	echo "Installing: ${missing[*]}"
	local sudo=()
	if [[ $(id -u) -ne 0 ]]; then
		sudo=(sudo)
	fi
	export DEBIAN_FRONTEND=noninteractive
	"${sudo[@]}" apt-get update -qq
	"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

vl_jobs() {
	nproc 2>/dev/null || echo 2
}
