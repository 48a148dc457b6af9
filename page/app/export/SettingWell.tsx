/**
 * A setting shown as a dark well (caption, value, small chevron) with an invisible select over
 * it: the well shows the value in the screen's own type, the select gives the platform's list.
 */
import "./SettingWell.css";

export interface SettingOption {
  readonly value: string;
  readonly label: string;
}

export interface SettingWellProps {
  readonly caption: string;
  /** What the well shows. */
  readonly shown: string;
  readonly title: string;
  /** The select's current value; one no option has leaves the select on none. */
  readonly value: string;
  readonly options: readonly SettingOption[];
  readonly onChange: (value: string) => void;
}

export function SettingWell(props: SettingWellProps) {
  return (
    <div class="fp-well setting-well" title={props.title}>
      <span class="setting-well__caption">{props.caption}</span>
      <span class="setting-well__value fp-lcd">{props.shown}</span>
      <svg class="setting-well__chevron" viewBox="0 0 8 5" aria-hidden="true">
        <path d="M0.8 0.8l3.2 3.2 3.2-3.2" />
      </svg>
      <select
        class="setting-well__select"
        aria-label={props.caption}
        title={props.title}
        value={props.value}
        onChange={(event) => props.onChange(event.currentTarget.value)}
      >
        {props.options.map((option) => (
          <option key={option.value} value={option.value}>
            {option.label}
          </option>
        ))}
      </select>
    </div>
  );
}
