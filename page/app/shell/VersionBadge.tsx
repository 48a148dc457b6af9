/**
 * The version badge of the hint bar: nothing until the native side has reported its version,
 * then "v" and the version, preceded by an update button when the maker's version list (fetched
 * once per start) names a newer one for this product.
 */
import { useEffect, useState } from "preact/hooks";
import { useActions, usePageStore } from "../screen/pageContext.ts";
import { PLUGINS_PAGE_URL } from "./makerAddresses.ts";
import { isNewerVersion } from "./versionCompare.ts";
import { listedVersion, versionListForThisStart, type VersionList } from "./versionList.ts";
import "./VersionBadge.css";

export function VersionBadge(props: { readonly product: string }) {
  const version = usePageStore().native.version.value;
  const actions = useActions();
  const [list, setList] = useState<VersionList | null>(null);

  // Asked only once the native side has reported a version: a page without the native side
  // never shows the badge, so it never calls the maker's servers either.
  const known = version !== null;
  useEffect(() => {
    if (!known) return;
    let live = true;
    void versionListForThisStart().then((answer) => {
      if (live) setList(answer);
    });
    return () => {
      live = false;
    };
  }, [known]);

  if (version === null) return null;
  const newest = listedVersion(list, props.product);
  const update = newest !== null && isNewerVersion(newest, version) ? newest : null;
  return (
    <span class="shell-version">
      {update && PLUGINS_PAGE_URL !== null && (
        <button
          type="button"
          class="shell-version__update"
          title={`Version ${update} is available — open Your Plug-Ins on The Korvex`}
          onClick={() => PLUGINS_PAGE_URL && actions.perform("openAddress", PLUGINS_PAGE_URL)}
        >
          {`Update available · v${update} ↗`}
        </button>
      )}
      {/* Without a download page in this build, the news stays, plainly without a link. */}
      {update && PLUGINS_PAGE_URL === null && (
        <span
          class="shell-version__update"
          title="This build has no download page set up: get the update where you got Tamberlo"
        >
          {`Update available · v${update} (download page not available)`}
        </span>
      )}
      <span class="shell-version__current">{`v${version}`}</span>
    </span>
  );
}
