/**
 * The brand at the top left of the screen: logo, a divider, "TAMBERLO" and "Fill designer". It is
 * a button that brings the fill view back (closing the library browser).
 */
import logoUrl from "../../assets/logo.png";
import "./Brand.css";

export function Brand(props: { readonly onHome: () => void }) {
  return (
    <button
      type="button"
      class="shell-brand"
      title="Back to the fills"
      aria-label="Tamberlo home — back to the fills"
      onClick={props.onHome}
    >
      <img class="shell-brand__logo" src={logoUrl} width={58} alt="" draggable={false} />
      <span class="shell-brand__divider" aria-hidden="true" />
      <span class="shell-brand__words">
        <span class="shell-brand__name fp-display">TAMBERLO</span>
        <span class="shell-brand__sub">Fill designer</span>
      </span>
    </button>
  );
}
